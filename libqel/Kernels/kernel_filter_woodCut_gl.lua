local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "woodCut"

kernel.vertexData =
{
	{
		name = "intensity",
		default = 0.5,
		min = 0,
		max = 1,
		index = 0,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 t = u_TexelSize.xy;
	P_COLOR vec4 centre = texture2D( u_FillSampler0, texCoord );
	P_DEFAULT float tl = texture2D( u_FillSampler0, texCoord + vec2( -t.x, -t.y ) ).r;
	P_DEFAULT float tc = texture2D( u_FillSampler0, texCoord + vec2( 0.0, -t.y ) ).r;
	P_DEFAULT float tr = texture2D( u_FillSampler0, texCoord + vec2( t.x, -t.y ) ).r;
	P_DEFAULT float ml = texture2D( u_FillSampler0, texCoord + vec2( -t.x, 0.0 ) ).r;
	P_DEFAULT float mr = texture2D( u_FillSampler0, texCoord + vec2( t.x, 0.0 ) ).r;
	P_DEFAULT float bl = texture2D( u_FillSampler0, texCoord + vec2( -t.x, t.y ) ).r;
	P_DEFAULT float bc = texture2D( u_FillSampler0, texCoord + vec2( 0.0, t.y ) ).r;
	P_DEFAULT float br = texture2D( u_FillSampler0, texCoord + vec2( t.x, t.y ) ).r;
	P_DEFAULT float gx = ( tr + 2.0 * mr + br ) - ( tl + 2.0 * ml + bl );
	P_DEFAULT float gy = ( bl + 2.0 * bc + br ) - ( tl + 2.0 * tc + tr );
	P_COLOR float v = ( gx * gx + gy * gy >= v_UserData.x * v_UserData.x ) ? 1.0 : 0.0;
	return KorvelColorScale( vec4( vec3( v ) * centre.a, centre.a ) );
}
]]

return kernel
