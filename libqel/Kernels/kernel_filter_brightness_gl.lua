local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "brightness"

kernel.vertexData =
{
	{
		name = "intensity",
		default = 0,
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
	texColor.rgb += v_UserData.x * texColor.a;
	return KorvelColorScale( texColor );
}
]]

return kernel
