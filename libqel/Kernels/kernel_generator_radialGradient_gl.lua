local kernel = {}

kernel.language = "glsl"
kernel.category = "generator"
kernel.name = "radialGradient"

kernel.uniformData =
{
	{
		name = "aspectRatio",
		type = "scalar",
		default = 1,
		min = 0,
		max = 99999,
		index = 0,
	},
	{
		name = "center_and_radiuses",
		type = "vec4",
		default = { 0.5, 0.5, 0.125, 0.25 },
		min = { 0, 0, 0, 0 },
		max = { 1, 1, 1, 1 },
		index = 1,
	},
	{
		name = "color1",
		type = "vec4",
		default = { 1, 0, 0, 1 },
		min = { 0, 0, 0, 0 },
		max = { 1, 1, 1, 1 },
		index = 2,
	},
	{
		name = "color2",
		type = "vec4",
		default = { 0, 0, 1, 1 },
		min = { 0, 0, 0, 0 },
		max = { 1, 1, 1, 1 },
		index = 3,
	},
}

kernel.fragment =
[[
uniform P_UV float u_UserData0;
uniform P_UV vec4 u_UserData1;
uniform P_COLOR vec4 u_UserData2;
uniform P_COLOR vec4 u_UserData3;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV float dist = length( ( texCoord - u_UserData1.xy ) * vec2( u_UserData0, 1.0 ) );
	P_UV float span = u_UserData1.w - u_UserData1.z;
	P_UV float t = ( abs( span ) > 0.000001 ) ? clamp( ( dist - u_UserData1.z ) / span, 0.0, 1.0 ) : step( u_UserData1.z, dist );
	return KorvelColorScale( mix( u_UserData2, u_UserData3, t ) );
}
]]

return kernel
