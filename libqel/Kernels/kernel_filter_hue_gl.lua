local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "hue"

kernel.vertexData =
{
	{
		name = "angle",
		default = 0,
		min = 0,
		max = 360,
		index = 0,
	},
}

kernel.fragment =
[[
P_DEFAULT vec3 rgb2hsv( P_DEFAULT vec3 c )
{
	P_DEFAULT vec4 K = vec4( 0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0 );
	P_DEFAULT vec4 p = mix( vec4( c.bg, K.wz ), vec4( c.gb, K.xy ), step( c.b, c.g ) );
	P_DEFAULT vec4 q = mix( vec4( p.xyw, c.r ), vec4( c.r, p.yzx ), step( p.x, c.r ) );
	P_DEFAULT float d = q.x - min( q.w, q.y );
	P_DEFAULT float e = 1.0e-10;
	return vec3( abs( q.z + ( q.w - q.y ) / ( 6.0 * d + e ) ), d / ( q.x + e ), q.x );
}

P_DEFAULT vec3 hsv2rgb( P_DEFAULT vec3 c )
{
	P_DEFAULT vec4 K = vec4( 1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0 );
	P_DEFAULT vec3 p = abs( fract( c.xxx + K.xyz ) * 6.0 - K.www );
	return c.z * mix( K.xxx, clamp( p - K.xxx, 0.0, 1.0 ), c.y );
}

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_COLOR vec4 texColor = texture2D( u_FillSampler0, texCoord );
#if FRAGMENT_SHADER_SUPPORTS_HIGHP
	if ( texColor.a > 0.0 )
	{
		P_DEFAULT vec3 hsv = rgb2hsv( texColor.rgb / texColor.a );
		hsv.x = fract( hsv.x - v_UserData.x / 360.0 );
		texColor.rgb = hsv2rgb( hsv ) * texColor.a;
	}
#endif
	return KorvelColorScale( texColor );
}
]]

return kernel
