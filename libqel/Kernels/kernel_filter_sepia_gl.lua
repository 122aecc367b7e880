local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "sepia"

kernel.vertexData =
{
	{
		name = "intensity",
		default = 1,
		min = 0,
		max = 1,
		index = 0,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
	P_COLOR float luminance = dot( texColor.rgb, vec3( 0.22, 0.707, 0.071 ) );
	P_COLOR vec3 sepia = mix( vec3( 0.2, 0.05, 0.0 ), vec3( 1.0, 0.9, 0.5 ), luminance );
	P_COLOR vec3 rgb = mix( texColor.rgb, sepia * texColor.a, v_UserData.x );
	return KorvelColorScale( vec4( rgb, texColor.a ) );
}
]]

return kernel
