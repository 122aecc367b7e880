local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "contrast"

kernel.vertexData =
{
	{
		name = "contrast",
		default = 1,
		min = 0,
		max = 4,
		index = 0,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
	P_COLOR vec3 rgb = mix( vec3( 0.5 ), texColor.rgb, v_UserData.x );
	return KorvelColorScale( vec4( rgb, texColor.a ) );
}
]]

return kernel
