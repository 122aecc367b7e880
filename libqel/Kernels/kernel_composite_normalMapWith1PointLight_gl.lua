local kernel = {}

kernel.language = "glsl"
kernel.category = "composite"
kernel.name = "normalMapWith1PointLight"

kernel.uniformData =
{
	{
		name = "pointLightColor",
		type = "vec4",
		default = { 1, 1, 1, 1 },
		min = { 0, 0, 0, 0 },
		max = { 1, 1, 1, 1 },
		index = 0,
	},
	{
		name = "pointLightPos",
		type = "vec3",
		default = { 1, 0, 0 },
		min = { 0, 0, 0 },
		max = { 1, 1, 1 },
		index = 1,
	},
	{
		name = "ambientLightIntensity",
		type = "scalar",
		default = 0,
		min = 0,
		max = 1,
		index = 2,
	},
	{
		name = "attenuationFactors",
		type = "vec3",
		default = { 0.4, 3, 20 },
		min = { 0, 0, 0 },
		max = { 99999, 99999, 99999 },
		index = 3,
	},
}

kernel.fragment =
[[
uniform P_COLOR vec4 u_UserData0;
uniform P_DEFAULT vec3 u_UserData1;
uniform P_COLOR float u_UserData2;
uniform P_DEFAULT vec3 u_UserData3;

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
	P_NORMAL vec3 normal = normalize( texture2D( u_FillSampler1, texCoord ).rgb * 2.0 - 1.0 );
	P_DEFAULT vec3 toLight = u_UserData1 - vec3( texCoord, 0.0 );
	P_DEFAULT float d = length( toLight );
	P_DEFAULT float attenuation = 1.0 / max( u_UserData3.x + u_UserData3.y * d + u_UserData3.z * d * d, 0.00001 );
	P_DEFAULT float diffuse = max( dot( normalize( toLight ), normal ), 0.0 ) * attenuation;
	P_COLOR vec3 light = u_UserData0.rgb * u_UserData0.a * ( diffuse + u_UserData2 );
	return KorvelColorScale( vec4( texColor.rgb * light, texColor.a ) );
}
]]

return kernel
