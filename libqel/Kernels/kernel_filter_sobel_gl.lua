local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "sobel"

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV float s = 0.0028125;
	P_COLOR vec4 centre = texture2D( u_FillSampler0, texCoord );
	P_COLOR vec3 tl = texture2D( u_FillSampler0, texCoord + vec2( -s, -s ) ).rgb;
	P_COLOR vec3 t = texture2D( u_FillSampler0, texCoord + vec2( 0.0, -s ) ).rgb;
	P_COLOR vec3 tr = texture2D( u_FillSampler0, texCoord + vec2( s, -s ) ).rgb;
	P_COLOR vec3 l = texture2D( u_FillSampler0, texCoord + vec2( -s, 0.0 ) ).rgb;
	P_COLOR vec3 r = texture2D( u_FillSampler0, texCoord + vec2( s, 0.0 ) ).rgb;
	P_COLOR vec3 bl = texture2D( u_FillSampler0, texCoord + vec2( -s, s ) ).rgb;
	P_COLOR vec3 b = texture2D( u_FillSampler0, texCoord + vec2( 0.0, s ) ).rgb;
	P_COLOR vec3 br = texture2D( u_FillSampler0, texCoord + vec2( s, s ) ).rgb;
	P_DEFAULT vec3 gx = ( tr + 2.0 * r + br ) - ( tl + 2.0 * l + bl );
	P_DEFAULT vec3 gy = ( bl + 2.0 * b + br ) - ( tl + 2.0 * t + tr );
	return KorvelColorScale( vec4( sqrt( gx * gx + gy * gy ), centre.a ) );
}
]]

return kernel
