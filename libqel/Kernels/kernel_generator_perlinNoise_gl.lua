local kernel = {}

kernel.language = "glsl"
kernel.category = "generator"
kernel.name = "perlinNoise"
kernel.unsupportedPlatforms = { WinPhone = true }

kernel.uniformData =
{
	{
		name = "color1",
		type = "vec4",
		default = { 1, 0, 0, 1 },
		min = { 0, 0, 0, 0 },
		max = { 1, 1, 1, 1 },
		index = 0,
	},
	{
		name = "color2",
		type = "vec4",
		default = { 0, 0, 1, 1 },
		min = { 0, 0, 0, 0 },
		max = { 1, 1, 1, 1 },
		index = 1,
	},
	{
		name = "scale",
		type = "scalar",
		default = 8,
		min = 0,
		max = 99999,
		index = 2,
	},
}

kernel.fragment =
[[
uniform P_COLOR vec4 u_UserData0;
uniform P_COLOR vec4 u_UserData1;
uniform P_DEFAULT float u_UserData2;

P_DEFAULT vec2 gradient( P_DEFAULT vec2 p )
{
	p = vec2( dot( p, vec2( 127.1, 311.7 ) ), dot( p, vec2( 269.5, 183.3 ) ) );
	return -1.0 + 2.0 * fract( sin( p ) * 43758.5453123 );
}

// Gradient noise in -1..1.
P_DEFAULT float noise2( P_DEFAULT vec2 p )
{
	P_DEFAULT vec2 i = floor( p );
	P_DEFAULT vec2 f = fract( p );
	P_DEFAULT vec2 u = f * f * ( 3.0 - 2.0 * f );
	P_DEFAULT float a = dot( gradient( i ), f );
	P_DEFAULT float b = dot( gradient( i + vec2( 1.0, 0.0 ) ), f - vec2( 1.0, 0.0 ) );
	P_DEFAULT float c = dot( gradient( i + vec2( 0.0, 1.0 ) ), f - vec2( 0.0, 1.0 ) );
	P_DEFAULT float d = dot( gradient( i + vec2( 1.0, 1.0 ) ), f - vec2( 1.0, 1.0 ) );
	return mix( mix( a, b, u.x ), mix( c, d, u.x ), u.y ) * 1.41421356;
}

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_DEFAULT float n = ( noise2( texCoord * u_UserData2 ) + 1.0 ) * 0.5;
	return KorvelColorScale( u_UserData0 + ( u_UserData1 - u_UserData0 ) * n );
}
]]

return kernel
