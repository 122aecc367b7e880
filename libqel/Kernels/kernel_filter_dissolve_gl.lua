local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "dissolve"

kernel.vertexData =
{
	{
		name = "threshold",
		default = 1,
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
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
#if FRAGMENT_SHADER_SUPPORTS_HIGHP
	if ( rand( texCoord ) > v_UserData.x )
	{
		return vec4( 0.0 );
	}
#endif
	return KorvelColorScale( texColor );
}
]]

return kernel
