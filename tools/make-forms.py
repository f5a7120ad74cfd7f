# Writes the window designs in forms/ (Qt Designer .ui files). The .ui files are committed;
# run this, or edit them in Designer, to change a design.
import html
def prop(name, inner): return f'<property name="{name}">{inner}</property>'
def s(v): return f'<string>{html.escape(v)}</string>'
def rect(x,y,w,h): return f'<rect><x>{x}</x><y>{y}</y><width>{w}</width><height>{h}</height></rect>'
def geom(x,y,w,h): return prop("geometry", rect(x,y,w,h))
def b(v): return f'<bool>{"true" if v else "false"}</bool>'
def enum(v): return f'<enum>{v}</enum>'
def size(w,h): return f'<size><width>{w}</width><height>{h}</height></size>'

lime_edit = "QLineEdit { background: black; color: lime; border: 1px solid gray; }"
buttons = [
 ("ToolButton1","Читать","play", True),
 ("ToolButton2","Пауза","pause", True),
 ("ToolButton3","Стоп","stop", True),
 None,
 ("ToolButton14","Предыдущая глава","prevchapter", False),
 ("ToolButton5","Предыдущий фрагмент","prevfragment", False),
 ("ToolButton6","Назад","back", False),
 ("ToolButton7","Вперед","forward", False),
 ("ToolButton8","Следующий фрагмент","nextfragment", False),
 ("ToolButton13","Следующая глава","nextchapter", False),
 None,
 ("ToolButton16","Комфортное чтение","reader", True),
 None,
 ("ToolButton10","Закладки","bookmarks", True),
 ("ToolButton11","Информация о книге","info", True),
 # Shown down while its window is visible, so it must be able to show a pressed state.
 ("ToolButton12","Иллюстрации","illustrations", True),
 ("ToolButton15","Настройки","settings", False),
]
items=[]
sep=0
for bt in buttons:
    if bt is None:
        sep+=1
        items.append(f'''<item><widget class="QFrame" name="ToolSeparator{sep}">{prop("frameShape",enum("QFrame::VLine"))}{prop("frameShadow",enum("QFrame::Sunken"))}{prop("minimumSize",size(6,20))}{prop("maximumSize",size(6,20))}</widget></item>''')
        continue
    name,hint,icon,check=bt
    items.append(f'''<item><widget class="QToolButton" name="{name}">{prop("minimumSize",size(20,20))}{prop("maximumSize",size(20,20))}{prop("focusPolicy",enum("Qt::NoFocus"))}{prop("toolTip",s(hint))}{prop("accessibleName",s(hint))}{prop("icon",f'<iconset resource="resources.qrc"><normaloff>:/icons/{icon}.png</normaloff>:/icons/{icon}.png</iconset>')}{prop("iconSize",size(13,13))}{prop("checkable",b(check))}{prop("autoRaise",b(True))}</widget></item>''')

def color(r,g,b_): return f'<color alpha="255"><red>{r}</red><green>{g}</green><blue>{b_}</blue></color>'
def palette(roles):
    def group(tag):
        inner = "".join(f'<colorrole role="{role}"><brush brushstyle="SolidPattern">{color(*rgb)}</brush></colorrole>' for role, rgb in roles)
        return f"<{tag}>{inner}</{tag}>"
    return prop("palette", "<palette>" + group("active") + group("inactive") + group("disabled") + "</palette>")
lime_black = palette([("Base",(0,0,0)),("Text",(0,255,0)),("Window",(0,0,0))])
def edit(name, x,y,w,h, text="", extra="", frame=True, bold=False, pt=None):
    font = ""
    if bold or pt:
        font = prop("font", "<font>" + (f"<pointsize>{pt}</pointsize>" if pt else "") + ("<bold>true</bold>" if bold else "") + "</font>")
    return f'''<widget class="QLineEdit" name="{name}">{geom(x,y,w,h)}{prop("focusPolicy",enum("Qt::ClickFocus"))}{lime_black}{font}{prop("text",s(text))}{prop("frame",b(frame))}{prop("readOnly",b(True))}{extra}</widget>'''

ui = f'''<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>TForm1</class>
 <widget class="QWidget" name="TForm1">
  {geom(0,0,371,85)}
  {prop("minimumSize",size(371,85))}
  {prop("maximumSize",size(371,85))}
  {prop("windowTitle",s("Form1"))}
  {prop("windowIcon",'<iconset resource="resources.qrc"><normaloff>:/icons/ortavina.png</normaloff>:/icons/ortavina.png</iconset>')}
  <widget class="QFrame" name="Panel2">
   {geom(0,0,371,85)}
   {prop("autoFillBackground",b(True))}
   {palette([("Window",(192,192,192)),("Button",(192,192,192))])}
   {prop("frameShape",enum("QFrame::NoFrame"))}
   <widget class="QSlider" name="Track">
    {geom(1,31,351,16)}
    {prop("enabled",b(False))}
    {prop("autoFillBackground",b(True))}
    {prop("focusPolicy",enum("Qt::ClickFocus"))}
    {prop("accessibleName",s("Позиция"))}
    {prop("maximum","<number>100</number>")}
    {prop("pageStep","<number>1</number>")}
    {prop("orientation",enum("Qt::Horizontal"))}
    {prop("tickPosition",enum("QSlider::NoTicks"))}
   </widget>
   {edit("Time",8,3,57,28,"00:00",pt=12,bold=True, extra=prop("accessibleName",s("Прошло")))}
   {edit("Glav",72,4,296,21,"", extra=prop("accessibleName",s("Фрагмент")))}
   {edit("Len",321,7,39,15,"", frame=False, extra=prop("accessibleName",s("Длительность")))}
   <widget class="QWidget" name="ToolBar1">
    {geom(7,55,306,25)}
    {prop("enabled",b(False))}
    <layout class="QHBoxLayout" name="ToolBar1Layout">
     {prop("spacing","<number>0</number>")}
     {prop("leftMargin","<number>0</number>")}{prop("topMargin","<number>2</number>")}{prop("rightMargin","<number>0</number>")}{prop("bottomMargin","<number>3</number>")}
     {"".join(items)}
     <item><spacer name="ToolBarSpacer">{prop("orientation",enum("Qt::Horizontal"))}{prop("sizeHint",size(0,20))}</spacer></item>
    </layout>
   </widget>
   <widget class="QSlider" name="Vol">
    {geom(312,49,57,26)}
    {prop("autoFillBackground",b(True))}
    {prop("focusPolicy",enum("Qt::NoFocus"))}
    {prop("toolTip",s("Регулятор громкости"))}
    {prop("accessibleName",s("Регулятор громкости"))}
    {prop("maximum","<number>100</number>")}
    {prop("orientation",enum("Qt::Horizontal"))}
   </widget>
  </widget>
 </widget>
 <resources><include location="resources.qrc"/></resources>
 <connections/>
</ui>
'''
open(__import__('os').path.join(__import__('os').path.dirname(__file__), '..', 'forms', 'mainwindow.ui'),'w').write(ui)

def satellite(cls, title, w, h, body, custom=""):
    return f'''<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>{cls}</class>
 <widget class="QWidget" name="{cls}">
  {geom(0,0,w,h)}
  {prop("windowTitle",s(title))}
  <layout class="QVBoxLayout" name="layout">
   {prop("spacing","<number>0</number>")}
   {prop("leftMargin","<number>0</number>")}{prop("topMargin","<number>0</number>")}{prop("rightMargin","<number>0</number>")}{prop("bottomMargin","<number>0</number>")}
   <item>{body}</item>
  </layout>
 </widget>
 {custom}
 <resources/>
 <connections/>
</ui>
'''
htmlview_custom = '''<customwidgets><customwidget><class>ortavina::HtmlView</class><extends>QTextBrowser</extends><header>windows/htmlview.h</header></customwidget></customwidgets>'''
viewer = lambda: f'<widget class="ortavina::HtmlView" name="Viewer">{prop("openLinks",b(False))}</widget>'
open(__import__('os').path.join(__import__('os').path.dirname(__file__), '..', 'forms', 'infowindow.ui'),'w').write(satellite("THtml","Ортавина",372,282, viewer(), htmlview_custom))
open(__import__('os').path.join(__import__('os').path.dirname(__file__), '..', 'forms', 'illustrationswindow.ui'),'w').write(satellite("TInfo","Иллюстрации",365,342, viewer(), htmlview_custom))
bm = f'''<widget class="QTreeWidget" name="Bookmark">
 {palette([("Base",(192,192,192)),("Text",(0,0,0)),("Window",(192,192,192))])}
 {prop("font","<font><family>MS Sans Serif</family><pointsize>8</pointsize></font>")}
 {prop("editTriggers",enum("QAbstractItemView::EditKeyPressed"))}
 {prop("selectionMode",enum("QAbstractItemView::SingleSelection"))}
 {prop("selectionBehavior",enum("QAbstractItemView::SelectRows"))}
 {prop("rootIsDecorated",b(False))}
 {prop("uniformRowHeights",b(True))}
 {prop("headerHidden",b(True))}
 {prop("columnCount","<number>1</number>")}
 {prop("accessibleName",s("Закладки"))}
 <column><property name="text"><string>Закладка</string></property></column>
 
</widget>'''
open(__import__('os').path.join(__import__('os').path.dirname(__file__), '..', 'forms', 'bookmarkswindow.ui'),'w').write(satellite("TZakl","Закладки",359,80, bm))
