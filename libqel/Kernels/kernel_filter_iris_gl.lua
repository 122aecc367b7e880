local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "iris"

kernel.uniformData =
{
	{
		name = "center",
		type = "vec2",
		default = { 0.5, 0.5 },
		min = { 0, 0 },
		max = { 1, 1 },
		index = 0,
	},
	{
		name = "aperture",
		type = "scalar",
		default = 0,
		min = 0,
		max = 1,
		index = 1,
	},
	{
		name = "aspectRatio",
		type = "scalar",
		default = 1,
		min = 0,
		max = 99999,
		index = 2,
	},
	{
		name = "smoothness",
		type = "scalar",
		default = 0,
		min = 0,
		max = 1,
		index = 3,
	},
}

kernel.fragment =
[[
uniform P_UV vec2 u_UserData0;
uniform P_UV float u_UserData1;
uniform P_UV float u_UserData2;
uniform P_UV float u_UserData3;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 aspect = vec2( u_UserData2, 1.0 );
	P_UV float dist = length( ( texCoord - u_UserData0 ) * aspect );

	// The farthest corner from the centre: an aperture of 1 closes everything.
	P_UV float corner = max(
		max( length( ( vec2( 0.0, 0.0 ) - u_UserData0 ) * aspect ), length( ( vec2( 1.0, 0.0 ) - u_UserData0 ) * aspect ) ),
		max( length( ( vec2( 0.0, 1.0 ) - u_UserData0 ) * aspect ), length( ( vec2( 1.0, 1.0 ) - u_UserData0 ) * aspect ) ) );
	P_UV float upper = u_UserData1 * ( corner + 0.5 * u_UserData3 );
	P_UV float lower = upper - 0.5 * u_UserData3;
	P_COLOR float open = ( upper > lower ) ? smoothstep( lower, upper, dist ) : step( upper, dist );
	return KorvelColorScale( texture2D( u_FillSampler0, texCoord ) * open );
}
]]

return kernel
