local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "swirl"

kernel.vertexData =
{
	{
		name = "intensity",
		default = 0,
		index = 0,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_DEFAULT vec2 p = texCoord - 0.5;
	P_DEFAULT float dist = length( p );
	if ( dist < 1.0 )
	{
		P_DEFAULT float theta = ( 1.0 - dist ) * ( 1.0 - dist ) * v_UserData.x * 8.0;
		P_DEFAULT float s = sin( theta );
		P_DEFAULT float c = cos( theta );
		p = vec2( p.x * c - p.y * s, p.x * s + p.y * c );
	}
	return KorvelColorScale( texture2D( u_FillSampler0, p + 0.5 ) );
}
]]

return kernel
