local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "frostedGlass"
kernel.isTimeDependent = true
kernel.unsupportedPlatforms = { WinPhone = true }

kernel.vertexData =
{
	{
		name = "scale",
		default = 64,
		min = 1,
		max = 99999,
		index = 0,
	},
}

kernel.fragment =
[[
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
	P_DEFAULT vec2 p = texCoord * v_UserData.x;
	P_DEFAULT vec2 texel = u_TexelSize.xy * v_UserData.x;
	P_DEFAULT float h = noise2( p );
	P_DEFAULT float hx = noise2( p + vec2( texel.x, 0.0 ) );
	P_DEFAULT float hy = noise2( p + vec2( 0.0, texel.y ) );
	P_DEFAULT vec3 normal = normalize( vec3( h - hx, h - hy, 0.05 ) );
	return texture2D( u_FillSampler0, texCoord + 0.01 * normal.xy );
}
]]

return kernel
