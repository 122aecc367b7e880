local kernel = {}

kernel.language = "glsl"
kernel.category = "generator"
kernel.name = "random"
kernel.timeTransform = { func = "modulo", range = 1 }

kernel.fragment =
[[
P_RANDOM float rand( P_RANDOM vec2 p )
{
	return fract( sin( dot( p, vec2( 12.9898, 78.233 ) ) ) * 43758.5453 );
}

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
#if FRAGMENT_SHADER_SUPPORTS_HIGHP
	P_RANDOM vec2 p = texCoord + u_TotalTime;
	P_COLOR float r = rand( p );
	P_COLOR float g = rand( p + vec2( u_TexelSize.x, 0.0 ) );
	P_COLOR float b = rand( p + vec2( 0.0, u_TexelSize.y ) );
	return KorvelColorScale( vec4( r, g, b, 1.0 ) );
#else
	return vec4( 0.0, 0.0, 0.0, 1.0 );
#endif
}
]]

return kernel
