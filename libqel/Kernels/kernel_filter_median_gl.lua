local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "median"

kernel.fragment =
[[
#define SORT2( a, b ) tmp = a; a = min( a, b ); b = max( tmp, b );

P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 t = u_TexelSize.xy;
	P_COLOR vec4 centre = texture2D( u_FillSampler0, texCoord );
	P_COLOR vec3 v0 = texture2D( u_FillSampler0, texCoord + vec2( -t.x, -t.y ) ).rgb;
	P_COLOR vec3 v1 = texture2D( u_FillSampler0, texCoord + vec2( 0.0, -t.y ) ).rgb;
	P_COLOR vec3 v2 = texture2D( u_FillSampler0, texCoord + vec2( t.x, -t.y ) ).rgb;
	P_COLOR vec3 v3 = texture2D( u_FillSampler0, texCoord + vec2( -t.x, 0.0 ) ).rgb;
	P_COLOR vec3 v4 = centre.rgb;
	P_COLOR vec3 v5 = texture2D( u_FillSampler0, texCoord + vec2( t.x, 0.0 ) ).rgb;
	P_COLOR vec3 v6 = texture2D( u_FillSampler0, texCoord + vec2( -t.x, t.y ) ).rgb;
	P_COLOR vec3 v7 = texture2D( u_FillSampler0, texCoord + vec2( 0.0, t.y ) ).rgb;
	P_COLOR vec3 v8 = texture2D( u_FillSampler0, texCoord + vec2( t.x, t.y ) ).rgb;
	P_COLOR vec3 tmp;

	// Exchange network: each stage drops the minimum and maximum of a
	// shrinking set until the middle value is left in v4.
	SORT2( v0, v3 ); SORT2( v1, v4 ); SORT2( v2, v5 );
	SORT2( v0, v1 ); SORT2( v0, v2 ); SORT2( v4, v5 ); SORT2( v3, v5 );
	SORT2( v1, v2 ); SORT2( v3, v4 );
	SORT2( v1, v6 ); SORT2( v2, v3 ); SORT2( v1, v2 ); SORT2( v4, v6 ); SORT2( v3, v6 );
	SORT2( v2, v7 ); SORT2( v3, v4 ); SORT2( v2, v3 ); SORT2( v4, v7 ); SORT2( v3, v7 );
	SORT2( v3, v8 ); SORT2( v4, v8 ); SORT2( v3, v4 );

	return vec4( v4, centre.a );
}
]]

return kernel
