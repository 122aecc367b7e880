local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "crystallize"
kernel.unsupportedPlatforms = { WinPhone = true }

kernel.vertexData =
{
	{
		name = "numTiles",
		default = 16,
		min = 2,
		max = 99999,
		index = 0,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_DEFAULT float tiles = v_UserData.x;
	P_DEFAULT vec2 p = texCoord * tiles;
	P_DEFAULT vec2 cell = floor( p );
	P_DEFAULT vec2 nearest = cell + 0.5;
	P_DEFAULT float best = 10.0;
	for ( int j = -1; j <= 1; ++j )
	{
		for ( int i = -1; i <= 1; ++i )
		{
			P_DEFAULT vec2 c = cell + vec2( float( i ), float( j ) );
			P_DEFAULT vec2 seed = c + fract( sin( vec2( dot( c, vec2( 127.1, 311.7 ) ),
				dot( c, vec2( 269.5, 183.3 ) ) ) ) * 43758.5453 );
			P_DEFAULT float d = distance( p, seed );
			if ( d < best )
			{
				best = d;
				nearest = seed;
			}
		}
	}
	return KorvelColorScale( texture2D( u_FillSampler0, nearest / tiles ) );
}
]]

return kernel
