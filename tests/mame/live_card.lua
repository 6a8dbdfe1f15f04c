-- The Multi-Floppy BIOS as a card: its image is read at C8000 from early in
-- the power-on (before the motherboard BIOS's POST scans for expansion
-- ROMs), so that the POST runs it and DOS boots through its INT 13h. Then
-- tests/mame/drive.lua (named by LIVE_CARD_DRIVE) runs the plan at the DOS
-- prompt as in every MAME test.
--
-- Environment:
--   LIVE_CARD_ROM    the 8 KB image read at C8000
--   LIVE_CARD_DRIVE  the path of drive.lua
-- Into the working directory:
--   boot.txt         "rom at SECONDS" when the image became visible; each
--                    row of the screen that changed during the boot,
--                    "row SECONDS TEXT"; at the end one of
--                    "prompt SECONDS" (DOS's first prompt), "basic SECONDS"
--                    (the IBM BIOS started ROM BASIC: no boot), "stuck
--                    SECONDS" (neither within the time allowed), after
--                    "pic mask XX" (the interrupt controller's mask)
--   POST.BIN         00000-005FF when the card's F2 prompt on boot was
--                    first seen (the POST done, before DOS)
--   LOW.BIN          00000-005FF (the interrupt vectors and the BIOS data
--                    area) as they were at the end of the boot
--   stuck.SCR        the screen, when the plan has not ended within
--                    LIVE_CARD_RUN_SECONDS (default 300) emulated seconds
--                    of the prompt
-- Without a prompt MAME is told to exit: no plan step could run.
local machine = manager.machine
local space = machine.devices[":maincpu"].spaces["program"]

local romBytes
do
    local file = assert(io.open(assert(os.getenv("LIVE_CARD_ROM"), "LIVE_CARD_ROM"), "rb"))
    romBytes = file:read("a")
    file:close()
end
local romFirst = 0xC8000
local romLast = romFirst + #romBytes - 1

-- The POST's scan comes seconds after power-on (memory test first); a tap
-- installed at once, before the machine has started, does not stay.
local visibleAt = 1.0
local giveUpAt = tonumber(os.getenv("LIVE_CARD_BOOT_SECONDS") or "240")

-- After the boot, a plan that has not ended by then is stuck: the screen
-- goes to stuck.SCR and MAME is told to exit.
local runSeconds = tonumber(os.getenv("LIVE_CARD_RUN_SECONDS") or "300")
local bootEnd = nil

local bootFile = assert(io.open("boot.txt", "w"))
local romTap = nil
local shownRows = {}
local ended = false
local frameCount = 0
-- The card's F2 prompt on boot comes when the motherboard BIOS's POST is
-- done and has called INT 19h.
local f2Prompt = "Press F2 to run the Multi-Floppy BIOS configuration utility"
local postWritten = false

local function now()
    return machine.time:as_double()
end

local function screenRow(row)
    local start = 0xB8000 + space:read_u16(0x44E) + row * 160
    local chars = {}
    for column = 0, 79 do
        chars[#chars + 1] = string.char(space:read_u8(start + column * 2))
    end
    return (table.concat(chars):gsub("[%z\1-\31\127-\255]", "."):gsub(" +$", ""))
end

local function writeLow(name)
    local bytes = {}
    for address = 0, 0x5FF do
        bytes[#bytes + 1] = string.char(space:read_u8(address))
    end
    local file = assert(io.open(name, "wb"))
    file:write(table.concat(bytes))
    file:close()
end

local function endBoot(how)
    ended = true
    bootEnd = now()
    writeLow("LOW.BIN")
    -- The interrupt controller's mask register, as the BIOSes left it.
    bootFile:write(string.format("pic mask %02X\n", machine.devices[":maincpu"].spaces["io"]:read_u8(0x21)))
    bootFile:write(string.format("%s %.4f\n", how, now()))
    bootFile:close()
end


local function writeStuckScreen()
    local file = assert(io.open("stuck.SCR", "wb"))
    for row = 0, 24 do
        file:write(screenRow(row), "\r\n")
    end
    file:close()
end

emu.register_frame_done(function()
    if ended then
        if bootEnd ~= nil and now() > bootEnd + runSeconds then
            bootEnd = nil
            writeStuckScreen()
            machine:exit()
        end
        return
    end
    if romTap == nil then
        if now() >= visibleAt then
            romTap = space:install_read_tap(romFirst, romLast, "card rom",
                function(offset, data, mask)
                    return romBytes:byte(offset - romFirst + 1)
                end)
            bootFile:write(string.format("rom at %.4f\n", now()))
        end
        return
    end
    -- The prompt is looked for in every frame: drive.lua types its first
    -- command as soon as it sees it.
    local cursorRow = space:read_u8(0x451)
    if space:read_u8(0x450) == 4 and screenRow(cursorRow) == "A:\\>" then
        endBoot("prompt")
        return
    end
    frameCount = frameCount + 1
    if frameCount % 6 ~= 0 then
        return
    end
    local basic = false
    for row = 0, 24 do
        local text = screenRow(row)
        if shownRows[row] ~= text then
            shownRows[row] = text
            -- Rows of words; not the memory test's patterns in the video RAM.
            if text:find("%a%a%a") and not text:find("UUUU", 1, true) and
                not text:find(("."):rep(16), 1, true) then
                bootFile:write(string.format("row %.4f %s\n", now(), text))
            end
        end
        basic = basic or text:find("The IBM Personal Computer Basic", 1, true) ~= nil
        if not postWritten and text:find(f2Prompt, 1, true) then
            postWritten = true
            writeLow("POST.BIN")
        end
    end
    if basic then
        endBoot("basic")
        machine:exit()
    elseif now() > giveUpAt then
        endBoot("stuck")
        machine:exit()
    end
end)

dofile(assert(os.getenv("LIVE_CARD_DRIVE"), "LIVE_CARD_DRIVE"))
