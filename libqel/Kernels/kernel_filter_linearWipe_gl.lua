local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "linearWipe"

kernel.uniformData =
{
	{
		name = "direction",
		type = "vec2",
		default = { 1, 0 },
		min = { 0, 0 },
		max = { 1, 1 },
		index = 0,
	},
	{
		name = "smoothness",
		type = "scalar",
		default = 0,
		min = 0,
		max = 1,
		index = 1,
	},
	{
		name = "progress",
		type = "scalar",
		default = 0,
		min = 0,
		max = 1,
		index = 2,
	},
}

kernel.fragment =
[[
uniform P_UV vec2 u_UserData0;
uniform P_UV float u_UserData1;
uniform P_UV float u_UserData2;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 direction = u_UserData0;
	if ( dot( direction, direction ) < 0.000001 )
	{
		direction = vec2( 1.0, 0.0 );
	}
	direction = normalize( direction );

	// Where the unit square starts and ends along the direction; the front
	// sweeps from the start to past the end (plus the soft edge).
	P_UV float first = min( direction.x, 0.0 ) + min( direction.y, 0.0 );
	P_UV float last = max( direction.x, 0.0 ) + max( direction.y, 0.0 );
	P_UV float front = first + ( last - first + u_UserData1 ) * u_UserData2;
	P_UV float d = front - dot( texCoord, direction );

	P_COLOR float wiped = ( u_UserData1 > 0.0 ) ? clamp( d, 0.0, u_UserData1 ) / u_UserData1 : step( 0.000001, d );
	return KorvelColorScale( mix( texture2D( u_FillSampler0, texCoord ), vec4( 0.0 ), wiped ) );
}
]]

return kernel
