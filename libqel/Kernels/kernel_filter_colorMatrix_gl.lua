local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "colorMatrix"

kernel.uniformData =
{
	{
		name = "coefficients",
		type = "mat4",
		default = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 },
		min = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
		max = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
		index = 0,
	},
	{
		name = "bias",
		type = "vec4",
		default = { 0, 0, 0, 0 },
		min = { -1, -1, -1, -1 },
		max = { 1, 1, 1, 1 },
		index = 1,
	},
}

kernel.fragment =
[[
uniform P_COLOR mat4 u_UserData0;
uniform P_COLOR vec4 u_UserData1;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	// Channel i is the texel dotted with column i, plus bias i.
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
	return KorvelColorScale( texColor * u_UserData0 + u_UserData1 );
}
]]

return kernel
