# The built-in reference data: files of TOLVO_DATA_DIR (resources/data) embedded into the executable
# as Qt resources ":/tolvo/<name>", found by ResourceData(<name>). A build without them would run
# with empty tables, so a missing file stops the configuration.

# resource name = file in TOLVO_DATA_DIR (one pair per line)
set(TOLVO_DATA_RESOURCES
    SpotList        SpotList.csv
    PrefCode        PrefCode.csv
    PrefLabel       PrefLabel.csv
    AreaCode_0      AreaCode_0.csv
    AreaCode_1      AreaCode_1.csv
    AreaName        AreaName.csv
    CityPos         CityPos.csv
    Epicenter       Epicenter.csv
    TsunamiArea     TsunamiArea.csv
    SojihyoData     SojihyoData.bin
    EpicenterMesh   EpicenterMesh.bin
    MapData         MapData.png
    MapPlates       MapPlates.png
    WorldMap        WorldMap.png
    TsunamiMap      TsunamiMap.png
    TsunamiData     TsunamiData.bin
    PlatesDat       PlatesDat.bin
    EEWData         EEWData.csv
    LiveCamList     LiveCamList.csv
)

# Adds the data resources to target (a static library: Qt links the generated object library into
# every executable that links the target).
function(tolvo_add_data_resources target)
    get_filename_component(data_dir "${TOLVO_DATA_DIR}" ABSOLUTE)
    if(NOT IS_DIRECTORY "${data_dir}")
        message(FATAL_ERROR "Reference data folder not found: ${data_dir} (set TOLVO_DATA_DIR)")
    endif()
    set(files "")
    set(pairs ${TOLVO_DATA_RESOURCES})
    while(pairs)
        list(POP_FRONT pairs name file)
        set(path "${data_dir}/${file}")
        if(NOT EXISTS "${path}")
            message(FATAL_ERROR "Reference data file missing: ${path} (resource ${name})")
        endif()
        set_source_files_properties("${path}" PROPERTIES QT_RESOURCE_ALIAS "${name}")
        list(APPEND files "${path}")
    endwhile()
    qt_add_resources(${target} tolvo_data PREFIX "/tolvo" FILES ${files})
endfunction()
