/*
 * Loads an image file with its bytes and its map, refusing a device before anything is read and a
 * master block alone afterwards.
 */
#include "area_bytes.h"

#include "names.h"

bool LoadWholeImage(const CommandLine& cl, AreaImage& image, std::vector<unsigned char>& bytes,
                    std::string& error) {
    const Operand& operand = cl.operands[0];
    if (operand.device) {
        error = "--device gives only the master block; this needs an image of the whole area";
        return false;
    }
    if (!LoadImageWhole(operand.text, cl.range, image, bytes, error) ||
        !AttachImageMap(cl, cl.operands[0], image, error))
        return false;
    // Tested after loading because it needs the number of bytes kept; exactly one sector means
    // there is no content.
    if (bytes.size() == (size_t)SECTOR_SIZE) {
        error = EscapeForTerminal(operand.text) +
                ": holds only the master block (4096 bytes); the files' content "
                "needs an image of the whole area";
        return false;
    }
    return true;
}
