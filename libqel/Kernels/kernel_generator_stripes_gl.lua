local kernel = {}

kernel.language = "glsl"
kernel.category = "generator"
kernel.name = "stripes"
kernel.unsupportedPlatforms = { WinPhone = true }

kernel.uniformData =
{
	{
		name = "periods",
		type = "vec4",
		default = { 1, 1, 1, 1 },
		min = { 0, 0, 0, 0 },
		max = { 99999, 99999, 99999, 99999 },
		index = 0,
	},
	{
		name = "angle",
		type = "scalar",
		default = 0,
		min = 0,
		max = 360,
		index = 1,
	},
	{
		name = "translation",
		type = "scalar",
		default = 0,
		min = -99999,
		max = 99999,
		index = 2,
	},
}

kernel.fragment =
[[
uniform P_DEFAULT vec4 u_UserData0;
uniform P_DEFAULT float u_UserData1;
uniform P_DEFAULT float u_UserData2;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_DEFAULT float unit = 1.0 / u_ContentScale.x;
	P_DEFAULT float a = radians( u_UserData1 );
	P_DEFAULT float x = gl_FragCoord.x * cos( a ) + gl_FragCoord.y * sin( a ) + u_UserData2 * unit;
	P_DEFAULT vec4 p = max( u_UserData0, vec4( 0.0 ) ) * unit;
	P_DEFAULT float period = p.x + p.y + p.z + p.w;
	if ( period <= 0.0 )
	{
		return vec4( 0.0 );
	}
	P_DEFAULT float m = mod( x, period );
	P_COLOR float on = ( m < p.x || ( m >= p.x + p.y && m < p.x + p.y + p.z ) ) ? 1.0 : 0.0;
	return KorvelColorScale( vec4( vec3( on ), 1.0 ) );
}
]]

return kernel
