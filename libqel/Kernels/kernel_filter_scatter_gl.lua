local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "scatter"

kernel.vertexData =
{
	{
		name = "intensity",
		default = 0.5,
		min = 0,
		max = 1,
		index = 0,
	},
}

kernel.fragment =
[[
P_RANDOM float rand( P_RANDOM vec2 p )
{
	return fract( sin( dot( p, vec2( 12.9898, 78.233 ) ) ) * 43758.5453 );
}

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 uv = texCoord;
#if FRAGMENT_SHADER_SUPPORTS_HIGHP
	uv += vec2( rand( texCoord ), rand( texCoord.yx ) ) * v_UserData.x * 0.25;
#endif
	return KorvelColorScale( texture2D( u_FillSampler0, uv ) );
}
]]

return kernel
