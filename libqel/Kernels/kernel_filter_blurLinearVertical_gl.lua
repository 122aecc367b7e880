local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "blurLinearVertical"
kernel.unsupportedPlatforms = { WinPhone = true }

kernel.vertexData =
{
	{
		name = "offset1",
		default = 1.3846153846,
		min = 0,
		max = 100,
		index = 0,
	},
	{
		name = "offset2",
		default = 3.2307692308,
		min = 0,
		max = 100,
		index = 1,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 o1 = vec2( 0.0, v_UserData.x * u_TexelSize.y );
	P_UV vec2 o2 = vec2( 0.0, v_UserData.y * u_TexelSize.y );
	P_COLOR vec4 sum = texture2D( u_FillSampler0, texCoord ) * 0.2270270270;
	sum += ( texture2D( u_FillSampler0, texCoord + o1 ) + texture2D( u_FillSampler0, texCoord - o1 ) ) * 0.3162162162;
	sum += ( texture2D( u_FillSampler0, texCoord + o2 ) + texture2D( u_FillSampler0, texCoord - o2 ) ) * 0.0702702703;
	return KorvelColorScale( sum );
}
]]

return kernel
