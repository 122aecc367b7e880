local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "blurVertical"
kernel.unsupportedPlatforms = { WinPhone = true }

kernel.vertexData =
{
	{
		name = "blurSize",
		default = 4,
		min = 2,
		max = 128,
		index = 0,
	},
	{
		name = "sigma",
		default = 128,
		min = 2,
		max = 512,
		index = 1,
	},
}

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_DEFAULT float n = min( floor( v_UserData.x ) * 0.5, 64.0 );
	P_DEFAULT float sigma = max( v_UserData.y, 0.0001 );

	// Incremental Gaussian: each weight is the previous one times a ratio
	// that itself shrinks by a constant factor.
	P_DEFAULT vec3 g;
	g.x = 1.0 / ( sqrt( 2.0 * 3.14159265 ) * sigma );
	g.y = exp( -0.5 / ( sigma * sigma ) );
	g.z = g.y * g.y;

	P_COLOR vec4 sum = texture2D( u_FillSampler0, texCoord ) * g.x;
	P_DEFAULT float weight = g.x;
	g.xy *= g.yz;
	for ( int i = 1; i <= 64; ++i )
	{
		if ( float( i ) > n )
		{
			break;
		}
		P_UV vec2 offset = vec2( 0.0, float( i ) * u_TexelSize.y );
		sum += texture2D( u_FillSampler0, texCoord - offset ) * g.x;
		sum += texture2D( u_FillSampler0, texCoord + offset ) * g.x;
		weight += 2.0 * g.x;
		g.xy *= g.yz;
	}
	return KorvelColorScale( sum / weight );
}
]]

return kernel
