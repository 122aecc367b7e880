local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "saturate"

kernel.vertexData =
{
	{
		name = "intensity",
		default = 1,
		min = 0,
		max = 8,
		index = 0,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
	P_COLOR float luminance = dot( texColor.rgb, vec3( 0.2125, 0.7154, 0.0721 ) );
	P_COLOR vec3 rgb = mix( vec3( luminance ), texColor.rgb, v_UserData.x );
	return KorvelColorScale( vec4( rgb, texColor.a ) );
}
]]

return kernel
