local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "invert"

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
	texColor.rgb = texColor.a - texColor.rgb;
	return KorvelColorScale( texColor );
}
]]

return kernel
