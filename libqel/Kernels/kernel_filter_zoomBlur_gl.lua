local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "zoomBlur"

kernel.vertexData =
{
	{
		name = "u",
		default = 0.5,
		min = 0,
		max = 1,
		index = 0,
	},
	{
		name = "v",
		default = 0.5,
		min = 0,
		max = 1,
		index = 1,
	},
	{
		name = "intensity",
		default = 0.5,
		min = 0,
		max = 1,
		index = 2,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 s = u_TexelSize.xy * ( v_UserData.xy - texCoord ) * 32.0 * v_UserData.z;
	P_COLOR vec4 sum = texture2D( u_FillSampler0, texCoord ) * 0.18;
	sum += ( texture2D( u_FillSampler0, texCoord + s ) + texture2D( u_FillSampler0, texCoord - s ) ) * 0.15;
	sum += ( texture2D( u_FillSampler0, texCoord + 2.0 * s ) + texture2D( u_FillSampler0, texCoord - 2.0 * s ) ) * 0.12;
	sum += ( texture2D( u_FillSampler0, texCoord + 3.0 * s ) + texture2D( u_FillSampler0, texCoord - 3.0 * s ) ) * 0.09;
	sum += ( texture2D( u_FillSampler0, texCoord + 4.0 * s ) + texture2D( u_FillSampler0, texCoord - 4.0 * s ) ) * 0.05;
	return sum;
}
]]

return kernel
