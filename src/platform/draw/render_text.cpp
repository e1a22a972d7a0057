#include "platform/draw/render.h"

#include "platform/core/log.h"
#include "platform/draw/render_internal.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

// The display's text: fonts by size and weight, the cache of rendered texts, drawing and
// measuring them.

namespace platform {
using namespace draw_detail;

namespace {

constexpr int kMaxTextSize = 512;

int TtfAlign(TextAlign align)
{
    switch (align) {
    case TextAlign::Left:
        return TTF_WRAPPED_ALIGN_LEFT;
    case TextAlign::Centre:
        return TTF_WRAPPED_ALIGN_CENTER;
    case TextAlign::Right:
        return TTF_WRAPPED_ALIGN_RIGHT;
    }
    return TTF_WRAPPED_ALIGN_LEFT;
}

}

TTF_Font* Display::Impl::Font(int sizePx, bool bold)
{
    if (regularFont.empty())
        return nullptr;
    auto& font = fonts[{sizePx, bold}];
    if (!font) {
        const std::filesystem::path& file = bold && !syntheticBold ? boldFont : regularFont;
        font.reset(TTF_OpenFont(file.c_str(), sizePx));
        if (!font) {
            if (!textWarned)
                log.Warn("cannot open the font " + file.string() + ": " + SDL_GetError());
            textWarned = true;
            return nullptr;
        }
        if (bold && syntheticBold)
            TTF_SetFontStyle(font.get(), TTF_STYLE_BOLD);
    }
    return font.get();
}

Display::Impl::TextEntry* Display::Impl::Text(std::string_view text, int sizePx, bool bold,
                                              TextAlign align)
{
    if (text.empty())
        return nullptr;
    sizePx = std::clamp(sizePx, 1, kMaxTextSize);
    const bool multiLine = text.find('\n') != std::string_view::npos;
    // Only a multi-line text depends on the alignment: its lines are laid out inside it. The
    // key is put together in a buffer kept for it, so that a text drawn again costs no memory.
    std::string& key = textKey;
    key.clear();
    key += std::to_string(sizePx);
    key += bold ? 'b' : 'r';
    key += multiLine ? static_cast<char>('0' + static_cast<int>(align)) : '-';
    key += text;
    if (const auto found = texts.find(key); found != texts.end()) {
        found->second.lastUsedFrame = frame;
        return &found->second;
    }
    TTF_Font* font = Font(sizePx, bold);
    if (font == nullptr)
        return nullptr;
    // White glyphs, coloured per draw by the texture's colour modulation, so that one entry
    // serves every colour.
    const SDL_Color white{255, 255, 255, 255};
    const std::string utf8(text);
    ++textsRendered;
    if (multiLine)
        TTF_SetFontWrappedAlign(font, TtfAlign(align));
    SurfacePtr surface(multiLine ? TTF_RenderUTF8_Blended_Wrapped(font, utf8.c_str(), white, 0)
                                 : TTF_RenderUTF8_Blended(font, utf8.c_str(), white));
    TexturePtr texture(surface ? SDL_CreateTextureFromSurface(renderer, surface.get()) : nullptr);
    if (!texture) {
        if (!textWarned)
            log.Warn("cannot draw a text: " + std::string(SDL_GetError()));
        textWarned = true;
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND);
    TextEntry entry{std::move(texture), surface->w, surface->h, frame};
    return &texts.emplace(key, std::move(entry)).first->second;
}

void Display::DrawText(std::string_view text, const TextStyle& style, RectPx box)
{
    Impl& impl = *m_impl;
    impl.presentedSinceDraw = false;
    // Clear glyphs change nothing; the text is still kept as one drawn.
    Impl::TextEntry* entry = impl.Text(text, style.sizePx, style.bold, style.align);
    if (entry == nullptr || ToByte(style.color.a) == 0)
        return;
    const auto w = static_cast<float>(entry->width);
    const auto h = static_cast<float>(entry->height);
    float x = box.x;
    if (style.align == TextAlign::Centre)
        x += (box.w - w) * 0.5f;
    else if (style.align == TextAlign::Right)
        x += box.w - w;
    float y = box.y;
    if (style.verticalAlign == TextVerticalAlign::Middle)
        y += (box.h - h) * 0.5f;
    else if (style.verticalAlign == TextVerticalAlign::Bottom)
        y += box.h - h;
    // Whole pixels keep the glyphs as sharp as they were rendered.
    const SDL_Rect target{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                          entry->width, entry->height};
    const SDL_FRect area{static_cast<float>(target.x), static_cast<float>(target.y),
                         static_cast<float>(target.w), static_cast<float>(target.h)};
    impl.Copy(entry->texture.get(), nullptr, area, 0.0, {}, SDL_FLIP_NONE,
              {ToByte(style.color.r), ToByte(style.color.g), ToByte(style.color.b),
               ToByte(style.color.a)},
              true);
}

Vec2 Display::MeasureText(std::string_view text, int sizePx, bool bold)
{
    const Impl::TextEntry* entry = m_impl->Text(text, sizePx, bold, TextAlign::Left);
    if (entry == nullptr)
        return {};
    return {static_cast<float>(entry->width), static_cast<float>(entry->height)};
}

bool Display::TextAvailable() const
{
    return !m_impl->regularFont.empty();
}

std::size_t Display::TextCacheSize() const
{
    return m_impl->texts.size();
}

}
