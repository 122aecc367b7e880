local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "vignetteMask"

kernel.vertexData =
{
	{
		name = "innerRadius",
		default = 0.25,
		index = 0,
	},
	{
		name = "outerRadius",
		default = 0.8,
		index = 1,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
	P_UV float dist = distance( texCoord, vec2( 0.5 ) );
	return KorvelColorScale( texColor * smoothstep( v_UserData.x, v_UserData.y, dist ) );
}
]]

return kernel
