local kernel = {}

kernel.language = "glsl"
kernel.category = "filter"
kernel.name = "blur"

kernel.fragment =
[[
P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )
{
	P_UV vec2 d = u_TexelSize.xy * 2.5;
	P_COLOR vec4 corners = texture2D( u_FillSampler0, texCoord + vec2( -d.x, -d.y ) )
		+ texture2D( u_FillSampler0, texCoord + vec2( d.x, -d.y ) )
		+ texture2D( u_FillSampler0, texCoord + vec2( -d.x, d.y ) )
		+ texture2D( u_FillSampler0, texCoord + vec2( d.x, d.y ) );
	P_COLOR vec4 edges = texture2D( u_FillSampler0, texCoord + vec2( -d.x, 0.0 ) )
		+ texture2D( u_FillSampler0, texCoord + vec2( d.x, 0.0 ) )
		+ texture2D( u_FillSampler0, texCoord + vec2( 0.0, -d.y ) )
		+ texture2D( u_FillSampler0, texCoord + vec2( 0.0, d.y ) );
	P_COLOR vec4 sum = corners + 2.0 * edges + texture2D( u_FillSampler0, texCoord );
	return KorvelColorScale( sum ) * 0.076923;
}
]]

return kernel
