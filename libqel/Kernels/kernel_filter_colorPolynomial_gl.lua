local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "colorPolynomial"

kernel.uniformData =
{
	{
		name = "coefficients",
		type = "mat4",
		default = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 },
		min = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
		max = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
		index = 0,
	},
}

kernel.fragment =
[[
uniform P_DEFAULT mat4 u_UserData0;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	// Column i holds the cubic's coefficients for channel i.
	P_COLOR vec4 c = texture2D( u_FillSampler0, texCoord );
	P_COLOR vec4 result;
	result.r = dot( u_UserData0[ 0 ], vec4( 1.0, c.r, c.r * c.r, c.r * c.r * c.r ) );
	result.g = dot( u_UserData0[ 1 ], vec4( 1.0, c.g, c.g * c.g, c.g * c.g * c.g ) );
	result.b = dot( u_UserData0[ 2 ], vec4( 1.0, c.b, c.b * c.b, c.b * c.b * c.b ) );
	result.a = dot( u_UserData0[ 3 ], vec4( 1.0, c.a, c.a * c.a, c.a * c.a * c.a ) );
	return KorvelColorScale( result );
}
]]

return kernel
