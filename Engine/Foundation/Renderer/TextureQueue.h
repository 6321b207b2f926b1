#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QOR {

struct Texture;

enum class TextureCommandKind : uint32_t {
    Upload,      // create the GL texture from the pixels, then free them
    Release,     // delete the GL texture, the hit mask and the record
    CreateEmpty, // set the sizes, create the GL texture without contents
    UploadIntoPage, // write a stacked picture into its layer, growing the stack first; then free the pixels
};

// A texture operation posted by a thread other than the render thread.
struct TextureCommand {
    Texture* texture = nullptr;
    uint8_t* pixels = nullptr; // decoded bytes of an Upload, allocated with SDL_malloc; owned by the command
    int32_t width = 0;         // sizes of a CreateEmpty
    int32_t height = 0;
    int32_t channels = 4;
    TextureCommandKind kind = TextureCommandKind::Upload;
};

// The queue of posted texture operations. Not locked itself: the renderer guards it with its
// texture-queue lock.
class TextureQueue {
public:
    TextureQueue() = default;
    ~TextureQueue();
    TextureQueue(const TextureQueue&) = delete;
    TextureQueue& operator=(const TextureQueue&) = delete;

    void Post(const TextureCommand& command) { commands_.push_back(command); }
    // Drops every command of the texture, freeing the pixels of its uploads; the rest keep their order.
    void Cancel(const Texture* texture);

    using Executor = void (*)(void* context, TextureCommand& command);
    // Carries out commands from the front until the budget in milliseconds is exceeded (tested before
    // each command, so one command may overrun it and none starts after it; a negative budget never
    // stops), then removes those carried out. Returns how many were.
    size_t Process(uint64_t (*ticks)(), int32_t budgetMs, Executor execute, void* context);

    // Drops every command, freeing the pixels of the uploads.
    void Clear();

    size_t Size() const { return commands_.size(); }
    const std::vector<TextureCommand>& Commands() const { return commands_; }

private:
    std::vector<TextureCommand> commands_;
};

} // namespace QOR
