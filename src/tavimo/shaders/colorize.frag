// The tint of single-colour icons: every visible pixel of the source takes the tint's colour,
// the source's coverage (alpha) is kept. Neither the tint's alpha nor the item's opacity is
// applied, so a tinted icon is drawn at full opacity.
#version 440

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 tint;
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    vec4 c = texture(source, qt_TexCoord0);
    fragColor = vec4(tint.rgb * c.a, c.a);
}
