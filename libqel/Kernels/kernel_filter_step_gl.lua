local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "step"

kernel.uniformData =
{
	{
		name = "lowerThreshold",
		type = "scalar",
		default = 0.25,
		min = 0,
		max = 1,
		index = 0,
	},
	{
		name = "lowerColor",
		type = "vec4",
		default = { 0.1, 0.5, 1, 1 },
		min = { 0, 0, 0, 0 },
		max = { 1, 1, 1, 1 },
		index = 1,
	},
	{
		name = "higherThreshold",
		type = "scalar",
		default = 0.5,
		min = 0,
		max = 1,
		index = 2,
	},
	{
		name = "higherColor",
		type = "vec4",
		default = { 0, 0, 1, 1 },
		min = { 0, 0, 0, 0 },
		max = { 1, 1, 1, 1 },
		index = 3,
	},
}

kernel.fragment =
[[
uniform P_COLOR float u_UserData0;
uniform P_COLOR vec4 u_UserData1;
uniform P_COLOR float u_UserData2;
uniform P_COLOR vec4 u_UserData3;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
	P_COLOR vec4 result = vec4( 0.0 );
	if ( texColor.x >= u_UserData0 )
	{
		result = u_UserData1;
	}
	if ( texColor.x >= u_UserData2 )
	{
		result = u_UserData1 + ( u_UserData3 - u_UserData1 );
	}
	return KorvelColorScale( result );
}
]]

return kernel
