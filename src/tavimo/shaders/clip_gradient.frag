// The patterned look of a message with a visibility window: the mask's shapes are mixed into
// the background in the effect colour, from nothing at the top edge to endStrength at the
// bottom edge. The background's alpha (its rounded corners) is kept; neither the colour's
// alpha nor the item's opacity is applied.
#version 440

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 effectColor;
    float endStrength;
};

layout(binding = 1) uniform sampler2D source;
layout(binding = 2) uniform sampler2D effectMask;

void main()
{
    vec4 background = texture(source, qt_TexCoord0);
    float share = texture(effectMask, qt_TexCoord0).a * qt_TexCoord0.y * endStrength;
    // Premultiplied: the effect colour is scaled by the background's coverage.
    vec3 mixed = background.rgb * (1.0 - share) + effectColor.rgb * background.a * share;
    fragColor = vec4(mixed, background.a);
}
