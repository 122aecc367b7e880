local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "emboss"

kernel.vertexData =
{
	{
		name = "intensity",
		default = 1,
		min = 0,
		max = 4,
		index = 0,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 before = texture2D( u_FillSampler0, texCoord - u_TexelSize.xy );
	P_COLOR vec4 after = texture2D( u_FillSampler0, texCoord + u_TexelSize.xy );
	P_COLOR vec3 rgb = vec3( 0.5 ) + 5.0 * v_UserData.x * ( after.rgb - before.rgb );
	P_COLOR float grey = ( rgb.r + rgb.g + rgb.b ) / 3.0;
	P_COLOR float alpha = ( before.a + after.a ) * 0.5;
	return KorvelColorScale( vec4( vec3( grey ) * alpha, alpha ) );
}
]]

return kernel
