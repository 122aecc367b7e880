local kernel = {}

kernel.language = "glsl"
kernel.category = "generator"
kernel.name = "sunbeams"
kernel.unsupportedPlatforms = { WinPhone = true }

kernel.vertexData =
{
	{
		name = "posX",
		default = 0.5,
		min = 0,
		max = 1,
		index = 0,
	},
	{
		name = "posY",
		default = 0.5,
		min = 0,
		max = 1,
		index = 1,
	},
	{
		name = "aspectRatio",
		default = 1,
		min = 0,
		max = 99999,
		index = 2,
	},
	{
		name = "seed",
		default = 0,
		min = 0,
		max = 99999,
		index = 3,
	},
}

kernel.fragment =
[[
// Brightness of rays around the origin; the seed turns and varies them.
P_DEFAULT float sunbeam( P_DEFAULT vec2 d, P_DEFAULT float seed )
{
	P_DEFAULT float a = atan( d.y, d.x );
	P_DEFAULT float rays = sin( a * 13.0 + seed * 1.7 ) * sin( a * 7.0 - seed * 0.9 );
	return 0.75 + 0.25 * rays;
}

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
#if FRAGMENT_SHADER_SUPPORTS_HIGHP
	P_DEFAULT vec2 p = vec2( texCoord.x * v_UserData.z, texCoord.y );
	P_DEFAULT vec2 d = p - vec2( v_UserData.x * v_UserData.z, v_UserData.y );
	P_DEFAULT float intensity = max( sunbeam( d, v_UserData.w ) - 0.5 * length( d ), 0.0 );
	return intensity * vec4( 1.4, 1.2, 1.0, 1.0 );
#else
	return vec4( 0.0, 0.0, 0.0, 1.0 );
#endif
}
]]

return kernel
