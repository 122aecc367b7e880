local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "colorChannelOffset"

kernel.vertexData =
{
	{
		name = "xTexels",
		default = 8,
		min = 0,
		max = 99999,
		index = 0,
	},
	{
		name = "yTexels",
		default = 8,
		min = 0,
		max = 99999,
		index = 1,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 offset = v_UserData.xy * u_TexelSize.zw;
	P_COLOR vec4 green = texture2D( u_FillSampler0, texCoord );
	P_COLOR float red = texture2D( u_FillSampler0, texCoord - offset ).r;
	P_COLOR float blue = texture2D( u_FillSampler0, texCoord + offset ).b;
	return KorvelColorScale( vec4( red, green.g, blue, green.a ) );
}
]]

return kernel
