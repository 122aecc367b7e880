local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "vignette"
kernel.unsupportedPlatforms = { WinPhone = true }

kernel.vertexData =
{
	{
		name = "radius",
		default = 0.15,
		index = 0,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
	P_UV float dist = distance( texCoord, vec2( 0.5 ) );
	texColor.rgb *= 1.0 - smoothstep( 0.8 * v_UserData.x, 0.8, dist );
	return KorvelColorScale( texColor );
}
]]

return kernel
