local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "pixelate"

kernel.vertexData =
{
	{
		name = "numPixels",
		default = 4,
		min = 4,
		max = 99999,
		index = 0,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 block = max( v_UserData.x * u_TexelSize.zw, vec2( 0.000001 ) );
	P_UV vec2 uv = block * ( floor( texCoord / block ) + 0.5 );
	return KorvelColorScale( texture2D( u_FillSampler0, uv ) );
}
]]

return kernel
