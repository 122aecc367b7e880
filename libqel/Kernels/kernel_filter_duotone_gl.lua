local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "duotone"

kernel.uniformData =
{
	{
		name = "darkColor",
		type = "vec4",
		default = { 0, 0, 0.5, 1 },
		index = 0,
	},
	{
		name = "lightColor",
		type = "vec4",
		default = { 1, 0, 0, 1 },
		index = 1,
	},
}

kernel.fragment =
[[
uniform P_COLOR vec4 u_UserData0;
uniform P_COLOR vec4 u_UserData1;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
	P_COLOR float luminance = dot( texColor.rgb, vec3( 0.2125, 0.7154, 0.0721 ) );
	P_COLOR vec4 result = mix( u_UserData0, u_UserData1, luminance );
	return KorvelColorScale( result * texColor.a );
}
]]

return kernel
