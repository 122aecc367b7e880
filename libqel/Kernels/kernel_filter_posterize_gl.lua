local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "posterize"

kernel.vertexData =
{
	{
		name = "colorsPerChannel",
		default = 4,
		min = 2,
		max = 99999,
		index = 0,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
	P_DEFAULT float n = max( v_UserData.x, 1.0 );
	return KorvelColorScale( floor( n * texColor ) / n );
}
]]

return kernel
