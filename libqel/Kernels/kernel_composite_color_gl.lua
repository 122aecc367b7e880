local kernel = {}

kernel.language = "glsl"
kernel.category = "composite"
kernel.name = "color"

kernel.vertexData =
{
	{
		name = "alpha",
		default = 1,
		min = 0,
		max = 1,
		index = 0,
	},
}

kernel.fragment =
[[
P_DEFAULT float lum( P_DEFAULT vec3 c )
{
	return dot( c, vec3( 0.2125, 0.7154, 0.0721 ) );
}

P_DEFAULT vec3 clipColor( P_DEFAULT vec3 c )
{
	P_DEFAULT float l = lum( c );
	P_DEFAULT float n = min( min( c.r, c.g ), c.b );
	P_DEFAULT float x = max( max( c.r, c.g ), c.b );
	if ( n < 0.0 )
	{
		c = l + ( c - l ) * l / max( l - n, 0.00001 );
	}
	if ( x > 1.0 )
	{
		c = l + ( c - l ) * ( 1.0 - l ) / max( x - l, 0.00001 );
	}
	return c;
}

P_DEFAULT vec3 setLum( P_DEFAULT vec3 c, P_DEFAULT float l )
{
	return clipColor( c + ( l - lum( c ) ) );
}

P_DEFAULT float sat( P_DEFAULT vec3 c )
{
	return max( max( c.r, c.g ), c.b ) - min( min( c.r, c.g ), c.b );
}

P_DEFAULT vec3 setSat( P_DEFAULT vec3 c, P_DEFAULT float s )
{
	P_DEFAULT float n = min( min( c.r, c.g ), c.b );
	P_DEFAULT float x = max( max( c.r, c.g ), c.b );
	if ( x > n )
	{
		return ( c - n ) * s / ( x - n );
	}
	return vec3( 0.0 );
}

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 base = texture2D( u_FillSampler0, texCoord );
	P_COLOR vec4 blend = texture2D( u_FillSampler1, texCoord );
	P_COLOR vec4 result = vec4( setLum( blend.rgb, lum( base.rgb ) ), base.a );
	return KorvelColorScale( mix( base, result, v_UserData.x ) );
}
]]

return kernel
