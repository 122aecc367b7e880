local kernel = {}

kernel.language = "glsl"
kernel.category = "generator"
kernel.name = "checkerboard"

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
		name = "xStep",
		type = "scalar",
		default = 3,
		min = 0,
		max = 99999,
		index = 2,
	},
	{
		name = "yStep",
		type = "scalar",
		default = 3,
		min = 0,
		max = 99999,
		index = 3,
	},
}

kernel.fragment =
[[
uniform P_COLOR vec4 u_UserData0;
uniform P_COLOR vec4 u_UserData1;
uniform P_UV float u_UserData2;
uniform P_UV float u_UserData3;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 cell = floor( texCoord * vec2( u_UserData2, u_UserData3 ) );
	P_COLOR float odd = mod( cell.x + cell.y, 2.0 );
	return KorvelColorScale( odd < 0.5 ? u_UserData0 : u_UserData1 );
}
]]

return kernel
