local kernel = {}

kernel.language = "glsl"
kernel.category = "generator"
kernel.name = "linearGradient"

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
		name = "position1",
		type = "vec2",
		default = { 0, 0 },
		min = { 0, 0 },
		max = { 1, 1 },
		index = 1,
	},
	{
		name = "color2",
		type = "vec4",
		default = { 0, 0, 1, 1 },
		min = { 0, 0, 0, 0 },
		max = { 1, 1, 1, 1 },
		index = 2,
	},
	{
		name = "position2",
		type = "vec2",
		default = { 1, 1 },
		min = { 0, 0 },
		max = { 1, 1 },
		index = 3,
	},
}

kernel.fragment =
[[
uniform P_COLOR vec4 u_UserData0;
uniform P_UV vec2 u_UserData1;
uniform P_COLOR vec4 u_UserData2;
uniform P_UV vec2 u_UserData3;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 segment = u_UserData3 - u_UserData1;
	P_UV float length2 = dot( segment, segment );
	P_UV float t = ( length2 > 0.0 ) ? clamp( dot( texCoord - u_UserData1, segment ) / length2, 0.0, 1.0 ) : 0.0;
	return KorvelColorScale( mix( u_UserData0, u_UserData2, t ) );
}
]]

return kernel
