local kernel = {}

kernel.language = "glsl"
kernel.category = "generator"
kernel.name = "marchingAnts"
kernel.unsupportedPlatforms = { WinPhone = true }
kernel.timeTransform = { func = "modulo", range = 0.75 }

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_DEFAULT float unit = 1.0 / u_ContentScale.x;
	P_DEFAULT float x = ( gl_FragCoord.x - gl_FragCoord.y ) * 0.70710678 + u_TotalTime * 16.0 * unit;
	P_DEFAULT float dash = 6.0 * unit;
	P_COLOR float on = ( mod( x, 2.0 * dash ) < dash ) ? 1.0 : 0.0;
	return KorvelColorScale( vec4( vec3( on ), 1.0 ) );
}
]]

return kernel
