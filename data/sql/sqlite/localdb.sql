-- The local study database on SQLite: the tables the client reads and writes, their keys and
-- indexes, the triggers that keep a study's image and frame counts, and the judgement
-- procedure "Velto_Regist" as a view whose INSTEAD OF INSERT trigger is its body (the client
-- calls a procedure as an INSERT into a view of its name on SQLite).
-- The client applies it itself to a new database file, in one transaction;
-- scripts/install-localdb applies it with the sqlite3 program.

CREATE TABLE IF NOT EXISTS LocalStudy (
    Study_Instance_UID varchar(64) NOT NULL PRIMARY KEY,
    Patient_ID varchar(128),
    Patient_Name varchar(64),
    Patient_Alphabet varchar(64),
    Patient_Kana varchar(64),
    Patient_Sex varchar(16),
    Patient_Birth_Date varchar(8),
    Patient_Age varchar(4),
    Patient_Size varchar(16),
    Patient_Weight varchar(16),
    Patient_Comment varchar(8000),
    Study_ID varchar(32),
    Study_Date varchar(8),
    Study_Time varchar(16),
    Study_Description varchar(64),
    Requesting_Service varchar(64),
    Requesting_Physician varchar(64),
    Referring_Physician varchar(64),
    Reading_Physician varchar(512),
    Institution_Name varchar(64),
    Department varchar(64),
    Device_Name varchar(64),
    Accession_Number varchar(128),
    Other_Name varchar(64),
    Modality varchar(16),
    Body_Part_Examined varchar(16),
    Manufacture varchar(64),
    Software_Version varchar(64),
    Station_Name varchar(16),
    AE_Title varchar(16),
    Reserve1 varchar(512),
    Reserve2 varchar(512),
    Reserve3 varchar(512),
    Reserve4 varchar(512),
    Reserve5 varchar(512),
    Create_Date varchar(8),
    Entry_Date datetime NOT NULL DEFAULT (datetime('now', 'localtime')),
    Update_Date varchar(32),
    Image_Count integer NOT NULL DEFAULT 0,
    Frame_Count integer NOT NULL DEFAULT 0,
    Readed_Status integer,
    Readed_Description varchar(1024),
    Readed_UserName varchar(64),
    Order_Comment varchar(1024),
    Order_Image_Count integer,
    Order_Frame_Count integer,
    Checkup_locked varchar(64),
    Checkup_owner varchar(64),
    Checkup_pacsState varchar(64)
);
CREATE INDEX IF NOT EXISTS LocalStudy_Study_Date ON LocalStudy (Study_Date);
CREATE INDEX IF NOT EXISTS LocalStudy_Patient_ID ON LocalStudy (Patient_ID);

CREATE TABLE IF NOT EXISTS LocalImage (
    Study_Instance_UID varchar(64) NOT NULL,
    Series_Instance_UID varchar(64),
    SOP_Instance_UID varchar(64) NOT NULL PRIMARY KEY,
    SOP_Class_UID varchar(64),
    Modality varchar(16),
    Body_Part_Examined varchar(16),
    Study_Description varchar(64),
    Series_Description varchar(64),
    Protocol_Name varchar(128),
    Series_Number varchar(12),
    Image_Number varchar(12),
    Acquisition_Number varchar(12),
    Scan_Options varchar(16),
    Slice_Thickness varchar(16),
    Patient_Orientation varchar(32),
    Image_Position varchar(50),
    Image_Orientation varchar(101),
    Repetition_Time varchar(16),
    Echo_Time varchar(16),
    Scaning_Sequence varchar(84),
    Flip_Angle varchar(16),
    Slice_Location varchar(16),
    Image_Time varchar(16),
    View_Position varchar(16),
    View_Modifier varchar(64),
    Laterality varchar(16),
    Nipple_Position integer,
    Offset_Pos_Row double precision,
    Offset_Pos_Col double precision,
    Acquisition_Time varchar(16),
    Image_Comments varchar(1024),
    Pixel_Spacing_Row varchar(32),
    Pixel_Spacing_Col varchar(32),
    Window_Level varchar(32),
    Window_Width varchar(32),
    Number_Of_Frame integer,
    Document_Date varchar(10),
    Document_Time varchar(16),
    Complete_Flag varchar(16),
    Complete_Description varchar(64),
    Concept_Code varchar(16),
    Concept_Name varchar(64),
    Entry_Date datetime NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE INDEX IF NOT EXISTS LocalImage_Study_Series ON LocalImage (Study_Instance_UID, Series_Instance_UID);

-- A study's Image_Count counts its image rows, Frame_Count their frames (at least one a row).
CREATE TRIGGER IF NOT EXISTS LocalImage_count_insert AFTER INSERT ON LocalImage
BEGIN
    UPDATE LocalStudy SET Image_Count = Image_Count + 1,
        Frame_Count = Frame_Count + max(1, coalesce(NEW.Number_Of_Frame, 1))
    WHERE Study_Instance_UID = NEW.Study_Instance_UID;
END;
CREATE TRIGGER IF NOT EXISTS LocalImage_count_delete AFTER DELETE ON LocalImage
BEGIN
    UPDATE LocalStudy SET Image_Count = Image_Count - 1,
        Frame_Count = Frame_Count - max(1, coalesce(OLD.Number_Of_Frame, 1))
    WHERE Study_Instance_UID = OLD.Study_Instance_UID;
END;
CREATE TRIGGER IF NOT EXISTS LocalImage_count_update
AFTER UPDATE OF Study_Instance_UID, Number_Of_Frame ON LocalImage
BEGIN
    UPDATE LocalStudy SET Image_Count = Image_Count - 1,
        Frame_Count = Frame_Count - max(1, coalesce(OLD.Number_Of_Frame, 1))
    WHERE Study_Instance_UID = OLD.Study_Instance_UID;
    UPDATE LocalStudy SET Image_Count = Image_Count + 1,
        Frame_Count = Frame_Count + max(1, coalesce(NEW.Number_Of_Frame, 1))
    WHERE Study_Instance_UID = NEW.Study_Instance_UID;
END;
-- A study row written after its images starts from the rows already there.
CREATE TRIGGER IF NOT EXISTS LocalStudy_count_insert AFTER INSERT ON LocalStudy
BEGIN
    UPDATE LocalStudy SET
        Image_Count = (SELECT count(*) FROM LocalImage WHERE Study_Instance_UID = NEW.Study_Instance_UID),
        Frame_Count = (SELECT coalesce(sum(max(1, coalesce(Number_Of_Frame, 1))), 0) FROM LocalImage
                       WHERE Study_Instance_UID = NEW.Study_Instance_UID)
    WHERE Study_Instance_UID = NEW.Study_Instance_UID;
END;

CREATE TABLE IF NOT EXISTS LocalAttach (
    Study_Instance_UID varchar(64) NOT NULL,
    Attach_Name varchar(256),
    Uploaded integer NOT NULL DEFAULT 0,
    Entry_Date datetime NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE INDEX IF NOT EXISTS LocalAttach_Study_Uploaded ON LocalAttach (Study_Instance_UID, Uploaded);

CREATE TABLE IF NOT EXISTS VeltoJudge (
    Target_UID varchar(64) NOT NULL PRIMARY KEY,
    Visit integer,
    Cycle varchar(64),
    Marker varchar(64),
    Recist_Judge varchar(64),
    Who_Judge varchar(64),
    Comment varchar(4000),
    Judge_Date varchar(32)
);

-- Velto_Regist 'uid','marker',visit,'cycle','recist','who','comment','date': records the
-- judgement of one study, replacing an earlier one.
CREATE VIEW IF NOT EXISTS Velto_Regist AS
    SELECT Target_UID, Marker, Visit, Cycle, Recist_Judge, Who_Judge, Comment, Judge_Date FROM VeltoJudge
    WHERE 0;
CREATE TRIGGER IF NOT EXISTS Velto_Regist_body INSTEAD OF INSERT ON Velto_Regist
BEGIN
    INSERT INTO VeltoJudge (Target_UID, Marker, Visit, Cycle, Recist_Judge, Who_Judge, Comment, Judge_Date)
    VALUES (NEW.Target_UID, NEW.Marker, NEW.Visit, NEW.Cycle, NEW.Recist_Judge, NEW.Who_Judge, NEW.Comment,
            NEW.Judge_Date)
    ON CONFLICT (Target_UID) DO UPDATE SET Marker = excluded.Marker, Visit = excluded.Visit,
        Cycle = excluded.Cycle, Recist_Judge = excluded.Recist_Judge, Who_Judge = excluded.Who_Judge,
        Comment = excluded.Comment, Judge_Date = excluded.Judge_Date;
END;
