local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "chromaKey"

kernel.uniformData =
{
	{
		name = "sensitivity",
		type = "scalar",
		default = 0.4,
		min = 0,
		max = 1,
		index = 0,
	},
	{
		name = "smoothing",
		type = "scalar",
		default = 0.1,
		min = 0,
		max = 1,
		index = 1,
	},
	{
		name = "color",
		type = "vec4",
		default = { 1, 1, 1, 1 },
		min = { 0, 0, 0, 0 },
		max = { 1, 1, 1, 1 },
		index = 2,
	},
}

kernel.fragment =
[[
uniform P_COLOR float u_UserData0;
uniform P_COLOR float u_UserData1;
uniform P_COLOR vec4 u_UserData2;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );

	P_COLOR float keyY = 0.2989 * u_UserData2.r + 0.5866 * u_UserData2.g + 0.1145 * u_UserData2.b;
	P_COLOR float keyCr = 0.7132 * ( u_UserData2.r - keyY );
	P_COLOR float keyCb = 0.5647 * ( u_UserData2.b - keyY );

	P_COLOR float Y = 0.2989 * texColor.r + 0.5866 * texColor.g + 0.1145 * texColor.b;
	P_COLOR float Cr = 0.7132 * ( texColor.r - Y );
	P_COLOR float Cb = 0.5647 * ( texColor.b - Y );

	P_COLOR float keep = smoothstep( u_UserData0, u_UserData0 + u_UserData1,
		distance( vec2( Cr, Cb ), vec2( keyCr, keyCb ) ) );
	return KorvelColorScale( texColor * keep );
}
]]

return kernel
