local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "radialWipe"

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
		name = "progress",
		type = "scalar",
		default = 0,
		min = 0,
		max = 1,
		index = 1,
	},
	{
		name = "axisOrientation",
		type = "scalar",
		default = 0,
		min = 0,
		max = 1,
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
uniform P_DEFAULT float u_UserData1;
uniform P_DEFAULT float u_UserData2;
uniform P_DEFAULT float u_UserData3;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_DEFAULT float pi = 3.14159265;
	P_DEFAULT float turn = u_UserData2 * 2.0 * pi;
	P_DEFAULT vec2 d = texCoord - u_UserData0;
	d = mat2( cos( turn ), sin( turn ), -sin( turn ), cos( turn ) ) * d;
	P_DEFAULT float angle = atan( d.y, d.x ) + pi;
	P_DEFAULT float upper = u_UserData1 * ( 2.0 * pi + pi * u_UserData3 );
	P_DEFAULT float lower = upper - pi * u_UserData3;
	P_COLOR float shown = ( upper > lower ) ? smoothstep( lower, upper, angle ) : step( upper, angle );
	return KorvelColorScale( texture2D( u_FillSampler0, texCoord ) * shown );
}
]]

return kernel
