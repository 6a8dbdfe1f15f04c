-- Drives a MAME IBM PC or XT booted from a DOS floppy: types commands at the
-- DOS prompt through the BIOS keyboard buffer (the emulated keyboard has no
-- firmware and stays silent), answers what the screen asks for, and writes
-- what it saw into files of the working directory.
--
-- The plan comes from the file named by DRIVE_PLAN (default plan.txt), one
-- step a line, fields separated by tabs:
--   rom    ADDRESS FILE        the file's bytes read at that physical address
--                              (hex), from the first prompt on
--   run    NAME COMMAND [TEXT KEY]...
--                              at the prompt, the command typed and Enter;
--                              while it runs, each time the cursor's row
--                              holds TEXT the key is typed (KEY: "space",
--                              "ctrlc" or one character); when the prompt is
--                              back, the screen goes to NAME.SCR and a line
--                              "NAME enter E start S prompt P" (emulated
--                              seconds: Enter typed, the program's first
--                              instruction, the prompt's ">" written; S is
--                              -1 when no start was seen) to times.txt
--   dump   FIRST LAST FILE     at the prompt, the bytes of that physical
--                              range (hex) as the CPU reads them, into FILE
--   profile FIRST LAST ENTRY    the program's code lies at offsets FIRST to
--                              LAST (hex) once its image has been entered:
--                              the instruction at 100h holding the byte
--                              ENTRY (hex) runs, after an unpacker or as
--                              the first instruction; during each later run
--                              the emulated time goes, offset by offset,
--                              into profile.txt: "OFFSET SECONDS OUTSIDE"
--                              (the time after a read made by the
--                              instruction at OFFSET, and the part in the
--                              BIOS or DOS), "service OFFSET AH SECONDS"
--                              (the time in the BIOS or DOS entered from
--                              there with AH), and "unpacking SECONDS" (the
--                              time before the image was entered)
--   trace FILE                 during each later run, from Enter to the
--                              prompt, the floppy's sectors and the DOS
--                              calls, a line each, into FILE: "NAME disk
--                              START END read|write C H R" (a read or write
--                              command given to the floppy controller, from
--                              its command byte to its last result byte) and
--                              "NAME dos SECONDS AH BX CX" (an INT 21h, seen
--                              by its vector's read)
-- After the last step MAME is told to exit. The machine's own waits before
-- the first prompt (the XT BIOS's "F1" after the keyboard error) get F1.
--
-- The program's start is its first instruction fetched: a read at offset
-- 100h of a paragraph while CS is that paragraph's segment minus 10h,
-- holding the program's first byte (DRIVE_FIRST_BYTE, hex; B4h when unset).
local machine = manager.machine
local cpu = machine.devices[":maincpu"]
local space = cpu.spaces["program"]
-- (NEC's V20 and V30 name the code segment PS and the accumulator AW.)
local codeSegment = cpu.state["CS"] or cpu.state["PS"]

local function now()
    return machine.time:as_double()
end

-- The plan.
local plan = {}
do
    local file = assert(io.open(os.getenv("DRIVE_PLAN") or "plan.txt", "r"))
    for line in file:lines() do
        line = line:gsub("\r$", "")
        if line ~= "" then
            local fields = {}
            for field in (line .. "\t"):gmatch("([^\t]*)\t") do
                fields[#fields + 1] = field
            end
            plan[#plan + 1] = fields
        end
    end
    file:close()
end
local firstByte = tonumber(os.getenv("DRIVE_FIRST_BYTE") or "B4", 16)

-- The screen: 80-column colour text, the page the BIOS data area names.
local function screenRow(row)
    local start = 0xB8000 + space:read_u16(0x44E) + row * 160
    local chars = {}
    for column = 0, 79 do
        chars[#chars + 1] = string.char(space:read_u8(start + column * 2))
    end
    return table.concat(chars)
end

local function cursorRow()
    return space:read_u8(0x451)
end

local function cursorColumn()
    return space:read_u8(0x450)
end

local function screenHolds(text)
    for row = 0, 24 do
        if screenRow(row):find(text, 1, true) then
            return true
        end
    end
    return false
end

local function writeScreen(name)
    local file = assert(io.open(name, "wb"))
    for row = 0, 24 do
        file:write((screenRow(row):gsub(" +$", "")), "\r\n")
    end
    file:write(string.format("cursor %d %d\r\n", cursorRow(), cursorColumn()))
    file:close()
end

-- The BIOS keyboard buffer: words from 0040:001E to 003D, head at 001A,
-- tail at 001C, full when the tail would meet the head.
local function bufferEmpty()
    return space:read_u16(0x41A) == space:read_u16(0x41C)
end

local function pushKey(code) -- scan code in the high byte, character low
    local tail = space:read_u16(0x41C)
    local next = tail + 2
    if next >= 0x3E then
        next = 0x1E
    end
    if next == space:read_u16(0x41A) then
        return false
    end
    space:write_u16(0x400 + tail, code)
    space:write_u16(0x41C, next)
    return true
end

local namedKeys = {space = 0x3920, ctrlc = 0x2E03, enter = 0x1C0D, f1 = 0x3B00}
local function keyCode(name)
    return namedKeys[name] or name:byte(1)
end

-- Start-up taps: a ROM image, the program's first instruction, the profile.
local taps = {}
local startTime = nil
local startSegment = nil

local function placeRom(address, fileName)
    local file = assert(io.open(fileName, "rb"))
    local bytes = file:read("a")
    file:close()
    local first = tonumber(address, 16)
    local last = first + #bytes - 1
    -- On a 16-bit bus the tap sees word reads at even offsets: the byte
    -- at offset + 1 goes into the high half (mask names the halves read).
    local wide = space.data_width == 16
    taps[#taps + 1] = space:install_read_tap(first, last, "rom " .. address,
        function(offset, data, mask)
            local low = bytes:byte(offset - first + 1)
            if not wide then
                return low
            end
            local high = bytes:byte(offset - first + 2) or 0xFF
            return (data & ~mask) | (((high << 8) | low) & mask)
        end)
end

-- While profiling, the same tap covers the whole address space and, from
-- the start on, gives the emulated time between two reads to the
-- instruction that made the earlier one (the CPU's PC, so that data reads
-- count for the code that makes them): time spent in the BIOS or DOS counts
-- for the function that called them, and is also kept apart. Until the
-- image is entered, everything counts as unpacking: an unpacker's reads of
-- the image it writes would otherwise look like the image's code.
local profileFirst, profileLast, profileEntry = nil, nil, nil
local profileTime, outsideTime = {}, {}
local serviceTime = {} -- offset * 256 + AH at the call, to the time outside
local unpackingTime = 0
local accumulator = cpu.state["AX"] or cpu.state["AW"]
local programCounter = cpu.state["PC"]

local startTap = nil
local function watchForStart()
    startTime = nil
    startSegment = nil
    if profileFirst == nil then
        startTap = space:install_read_tap(0x00100, 0x9FFFF, "program start",
            function(offset, data, mask)
                -- (On a 16-bit bus the byte at the even offset is the low half.)
                if startTime == nil and offset & 0xF == 0 and data & 0xFF == firstByte then
                    local segment = codeSegment.value
                    if segment * 16 + 0x100 == offset then
                        startTime = now()
                        startSegment = segment
                    end
                end
                return data
            end)
        return
    end
    local base, codeFirst, codeLast = 0, 0, 0
    local lastOffset, lastTime, inside, entered = 0, 0, true, false
    local service = 0
    startTap = space:install_read_tap(0x00000, 0xFFFFF, "profile",
        function(offset, data, mask)
            if startTime == nil then
                if offset & 0xF == 0 and data == firstByte then
                    local segment = codeSegment.value
                    if segment * 16 + 0x100 == offset then
                        startTime = now()
                        startSegment = segment
                        base = segment * 16
                        codeFirst, codeLast = base + profileFirst, base + profileLast
                        lastTime = startTime
                    end
                end
                if startTime == nil then
                    return data
                end
            end
            local time = now()
            local spent = time - lastTime
            lastTime = time
            local pc = programCounter.value
            if not entered then
                unpackingTime = unpackingTime + spent
                if pc == base + 0x100 and offset == pc and data == profileEntry then
                    entered = true
                    lastOffset, inside = 0x100, true
                end
                return data
            end
            profileTime[lastOffset] = (profileTime[lastOffset] or 0) + spent
            if not inside then
                outsideTime[lastOffset] = (outsideTime[lastOffset] or 0) + spent
                serviceTime[service] = (serviceTime[service] or 0) + spent
            end
            if pc >= codeFirst and pc <= codeLast then
                lastOffset = pc - base
                inside = true
            else
                -- The BIOS's or DOS's code: on the way out AH still names
                -- the service asked for.
                if inside then
                    service = lastOffset * 256 + (accumulator.value >> 8)
                end
                inside = false
            end
            return data
        end)
end

local function sortedKeys(map)
    local keys = {}
    for key in pairs(map) do
        keys[#keys + 1] = key
    end
    table.sort(keys)
    return keys
end

local function writeProfile()
    local file = assert(io.open("profile.txt", "a"))
    for _, offset in ipairs(sortedKeys(profileTime)) do
        file:write(string.format("%04X %.7f %.7f\n", offset, profileTime[offset],
            outsideTime[offset] or 0))
    end
    for _, key in ipairs(sortedKeys(serviceTime)) do
        file:write(string.format("service %04X %02X %.7f\n", key >> 8, key & 0xFF,
            serviceTime[key]))
    end
    file:write(string.format("unpacking %.7f\n", unpackingTime))
    file:close()
    profileTime, outsideTime, serviceTime, unpackingTime = {}, {}, {}, 0
end

-- The trace: the floppy controller's commands as they are written to its
-- data port (3F5h), a command byte and its parameters, and the INT 21h
-- vector's reads, with AH and the registers as the call is made.
local traceFile = nil
local traceTaps = {}
local ioSpace = cpu.spaces["io"]
local fdcParameters = {[0x03] = 2, [0x04] = 1, [0x05] = 8, [0x06] = 8, [0x07] = 1,
                       [0x0A] = 1, [0x0C] = 8, [0x0D] = 5, [0x0F] = 2}
local registerBX = cpu.state["BX"] or cpu.state["BW"]
local registerCX = cpu.state["CX"] or cpu.state["CW"]
-- Whether a tap's access is one of the data port (3F5h), and its byte. The
-- taps cover 3F4h and 3F5h, as MAME takes a range of whole words on the
-- AT's 16-bit bus: on an 8-bit bus the data port is the odd address; on
-- the AT's it is the high byte of the word at 3F4h, whose low byte is the
-- status port, which the BIOS reads again and again. The taps hand the
-- value on as it came.
local function fdcDataByte(offset, data, mask)
    if offset & 1 == 1 then
        return true, data & 0xFF
    end
    if mask & 0xFF00 ~= 0 then
        return true, (data >> 8) & 0xFF
    end
    return false, 0
end

local function startTrace(name)
    if traceFile == nil then
        return
    end
    local command, wanted, fields, commandTime, results = 0, 0, {}, 0, 0
    traceTaps[#traceTaps + 1] = ioSpace:install_write_tap(0x3F4, 0x3F5, "trace fdc",
        function(offset, data, mask)
            local isData, value = fdcDataByte(offset, data, mask)
            if not isData then
                return data
            end
            if wanted == 0 then
                command, fields, commandTime = value & 0x1F, {}, now()
                wanted = fdcParameters[command] or 0
                return data
            end
            fields[#fields + 1] = value
            wanted = wanted - 1
            if wanted == 0 and (command == 0x05 or command == 0x06) then
                results = 7
            end
            return data
        end)
    traceTaps[#traceTaps + 1] = ioSpace:install_read_tap(0x3F4, 0x3F5, "trace fdc result",
        function(offset, data, mask)
            if results > 0 and fdcDataByte(offset, data, mask) then
                results = results - 1
                if results == 0 then
                    traceFile:write(string.format("%s disk %.4f %.4f %s %d %d %d\n", name,
                        commandTime, now(), command == 0x06 and "read" or "write", fields[2],
                        fields[3], fields[4]))
                end
            end
            return data
        end)
    local accumulatorRegister = cpu.state["AX"] or cpu.state["AW"]
    -- The vector's first byte: the 8088 reads it alone, the 80286 in the
    -- word at 84h (a tap's range is whole words there).
    traceTaps[#traceTaps + 1] = space:install_read_tap(0x84, 0x85, "trace dos",
        function(offset, data, mask)
            if offset == 0x84 and mask & 0xFF ~= 0 then
                traceFile:write(string.format("%s dos %.4f %02X %04X %04X\n", name, now(),
                    accumulatorRegister.value >> 8, registerBX.value, registerCX.value))
            end
            return data
        end)
end

local function stopTrace()
    for _, tap in ipairs(traceTaps) do
        tap:remove()
    end
    traceTaps = {}
    if traceFile ~= nil then
        traceFile:flush()
    end
end

-- The prompt's time: the last ">" written to the screen before the prompt
-- is seen (DOS writes the prompt, then waits for a key).
local promptTap = nil
local promptWriteTime = nil
local function watchForPrompt()
    promptWriteTime = nil
    promptTap = space:install_write_tap(0xB8000, 0xBFFFF, "prompt",
        function(offset, data, mask)
            if offset & 1 == 0 and data & 0xFF == 0x3E then
                promptWriteTime = now()
            end
            return data
        end)
end

-- The steps, one state at a time, looked at after every frame.
local step = 1
local phase = "boot" -- boot, prompt, typing, running, done
local typed = nil    -- what is left of the command
local commandLength = 0
local enterTime = nil
local answered = {}  -- answer index to the row of the showing that got its key
local timesFile = assert(io.open("times.txt", "a"))

local function atPrompt()
    return cursorColumn() == 4 and screenRow(cursorRow()):sub(1, 4) == "A:\\>" and bufferEmpty()
end

local function finish()
    timesFile:close()
    for _, tap in ipairs(taps) do
        tap:remove()
    end
    taps = {}
    machine:exit()
end

local function frame()
    if phase == "done" then
        return
    end
    if phase == "boot" then
        if bufferEmpty() and screenHolds('(RESUME = "F1" KEY)') then
            pushKey(namedKeys.f1)
        end
        if atPrompt() then
            phase = "prompt"
        end
        return
    end
    if phase == "prompt" then
        local current = plan[step]
        if current == nil then
            phase = "done"
            finish()
            return
        end
        if current[1] == "rom" then
            placeRom(current[2], current[3])
            step = step + 1
            return
        end
        if current[1] == "dump" then
            local file = assert(io.open(current[4], "wb"))
            local bytes = {}
            for address = tonumber(current[2], 16), tonumber(current[3], 16) do
                bytes[#bytes + 1] = string.char(space:read_u8(address))
            end
            file:write(table.concat(bytes))
            file:close()
            step = step + 1
            return
        end
        if current[1] == "trace" then
            traceFile = assert(io.open(current[2], "w"))
            step = step + 1
            return
        end
        if current[1] == "profile" then
            profileFirst = tonumber(current[2], 16)
            profileLast = tonumber(current[3], 16)
            profileEntry = tonumber(current[4], 16)
            step = step + 1
            return
        end
        if not atPrompt() then
            return
        end
        typed = current[3]
        commandLength = #typed
        phase = "typing"
    end
    if phase == "typing" then
        while #typed > 0 and pushKey(typed:byte(1)) do
            typed = typed:sub(2)
        end
        -- Enter once the whole command is echoed.
        if #typed == 0 and bufferEmpty() and cursorColumn() == 4 + commandLength then
            watchForStart()
            watchForPrompt()
            startTrace(plan[step][2])
            pushKey(namedKeys.enter)
            enterTime = now()
            answered = {}
            phase = "running"
        end
        return
    end
    if phase == "running" then
        local current = plan[step]
        if startTime ~= nil and startTap ~= nil and profileFirst == nil then
            startTap:remove()
            startTap = nil
        end
        local row = screenRow(cursorRow())
        -- Each showing of a text (on a row of its own) gets one key.
        for index = 4, #current - 1, 2 do
            local shownOn = row:find(current[index], 1, true) and cursorRow() or nil
            if shownOn == nil then
                answered[index] = nil
            elseif answered[index] ~= shownOn and bufferEmpty() then
                pushKey(keyCode(current[index + 1]))
                answered[index] = shownOn
            end
        end
        if atPrompt() and now() > enterTime + 0.05 then
            local promptTime = promptWriteTime or now()
            promptTap:remove()
            promptTap = nil
            stopTrace()
            if startTap ~= nil then
                startTap:remove()
                startTap = nil
            end
            if profileFirst ~= nil then
                writeProfile()
            end
            writeScreen(current[2] .. ".SCR")
            timesFile:write(string.format("%s enter %.4f start %.4f prompt %.4f\n", current[2],
                enterTime, startTime or -1, promptTime))
            timesFile:flush()
            step = step + 1
            phase = "prompt"
        end
    end
end

-- An error in a step stops the run at once: MAME would only report it and
-- call the frame again, each frame, until the run's time limit.
emu.register_frame_done(function()
    local ok, failure = pcall(frame)
    if not ok and phase ~= "done" then
        phase = "done"
        print("drive.lua stopped on an error: " .. tostring(failure))
        pcall(finish)
        machine:exit()
    end
end)
