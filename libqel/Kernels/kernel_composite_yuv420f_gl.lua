local kernel = {}

kernel.language = "glsl"
kernel.category = "composite"
kernel.name = "yuv420f"

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_DEFAULT float y = texture2D( u_FillSampler0, texCoord ).r;
	P_DEFAULT vec2 uv = texture2D( u_FillSampler1, texCoord ).rg - 0.5;
	P_DEFAULT mat3 toRGB = mat3( 1.0, 1.0, 1.0,
		0.0, -0.18732, 1.8556,
		1.57481, -0.46813, 0.0 );
	return KorvelColorScale( vec4( toRGB * vec3( y, uv ), 1.0 ) );
}
]]

return kernel
